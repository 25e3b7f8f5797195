#include "installer/titles.h"

namespace kelvano {

#define KELVANO_TEXT(x) #x
#define KELVANO_TEXT_OF(x) KELVANO_TEXT(x)
#define KELVANO_NAME "KELVANO" KELVANO_TEXT_OF(KELVANO_VARIANT)

const std::string_view ProgramName = KELVANO_NAME;
const std::string_view ProgramVersion = KELVANO_VERSION;
const std::string_view TitleLine1 =
    "     " KELVANO_NAME " V" KELVANO_VERSION " Zododedi/Dedi Zururo Installation Patch Program";

#if KELVANO_VARIANT == 1
const std::string_view TitleLine2 = "   Adds Analog Throttle and UP View on Stick 1 Button 2 to Red Baron";
const std::string_view UpViewControl = "stick 1, button 2";
#elif KELVANO_VARIANT == 2
const std::string_view TitleLine2 = "   Adds Analog Throttle and UP View on Stick 2 Button 1 to Red Baron";
const std::string_view UpViewControl = "stick 2, button 1";
#else
#error "KELVANO_VARIANT must be 1 or 2"
#endif

}  // namespace kelvano
