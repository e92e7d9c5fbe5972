// How a DOS path names a file on this host, as text: no file is looked at.
//
// Both '\' and '/' separate names, and a leading drive letter and colon is
// dropped ("C:\SF\WORK" is /SF/WORK), unless MORVANE_DRIVES maps the drive
// to a directory ("C=/srv/dosbox/c;D=/mnt/bbs": C:\SF\WORK is
// /srv/dosbox/c/SF/WORK). Names are CP437 and become UTF-8. A path is never
// cut short. Letter case is matched where the path is walked
// (pathwalk-posix.h), entry by entry.
#pragma once

#include <string>
#include <string_view>

std::string HostPath(std::string_view dosPath);
