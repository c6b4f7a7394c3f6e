/*
 * Joins each configured host to a fixed path, building a new string per call.
 */
#include "web_pages.h"

#include "settings.h"

std::string MakerHomePage() { return std::string("http://") + settings::MakerHost + "/s12/"; }

std::string MoreFramesPage()
{
    return std::string("http://") + settings::ForumHost + "/forumdisplay.php?fid=9&filter=type&typeid=7";
}
