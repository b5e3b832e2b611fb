// Resource ids of the control, shared by its resource script and its code.
#pragma once

// The module's AppID script, in language 1033.
#define IDR_VANTRELIE_APPID 101
// Each class's script, in language 1049; the classes differ only in their replacements.
#define IDR_STL_CLASS 113
