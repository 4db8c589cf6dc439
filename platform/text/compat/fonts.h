// The font-manager calls older code calls by name, over text::FontNumbers.
// Names are length-prefixed strings in the 8-bit Roman set.
#pragma once

namespace pdx {

// The number of the named family; 0 (the system font's number) when no
// such family is installed, as the font manager answers.
void GetFNum(const unsigned char* name, short* family_id);
// The name of a family number; an empty string when the number is unknown.
void GetFontName(short family_id, unsigned char* name);

}  // namespace pdx
