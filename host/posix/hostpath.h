// How a DOS path names a file on this host.
//
// Both '\' and '/' separate names, and a leading drive letter and colon is
// dropped ("C:\SF\WORK" is /SF/WORK), unless MORVANE_DRIVES maps the drive
// to a directory ("C=/srv/dosbox/c;D=/mnt/bbs": C:\SF\WORK is
// /srv/dosbox/c/SF/WORK). Each name that has no exact match takes
// the first existing entry that matches it in any letter case (ASCII letters),
// otherwise it stays as given. Names are CP437 and become UTF-8. A path is
// never cut short.
#pragma once

#include <string>
#include <string_view>

std::string HostPath(std::string_view dosPath);
