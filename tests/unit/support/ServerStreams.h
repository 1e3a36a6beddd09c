#pragma once
#include <string>
#include <vector>

// The sound server's account of this process's streams, one text each (pactl's).
std::vector<std::string> OurStreamTexts();
