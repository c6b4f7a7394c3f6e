// Prints each setting's compiled bytes in hexadecimal, one per line.
#include <cstdio>

#include "settings.h"

template <size_t N>
void Print(const char* name, const char (&value)[N])
{
    std::printf("%s=", name);
    for (size_t i = 0; i + 1 < N; ++i) std::printf("%02x", static_cast<unsigned char>(value[i]));
    std::printf("\n");
}

int main()
{
    Print("maker", settings::MakerHost);
    Print("forum", settings::ForumHost);
    Print("upload", settings::UploadHost);
    Print("salt", settings::UploadSalt);
}
