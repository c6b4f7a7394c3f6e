// The two web pages of the menus, made of the configured hosts.
#pragma once

#include <string>

std::string MakerHomePage();
std::string MoreFramesPage();
