#include "installer/titles.h"

namespace kelvano {

#if KELVANO_VARIANT == 1
const std::string_view TitleLine1 = "     KELVANO1 V1.00 Zododedi/Dedi Zururo Installation Patch Program";
const std::string_view TitleLine2 = "   Adds Analog Throttle and UP View on Stick 1 Button 2 to Red Baron";
#elif KELVANO_VARIANT == 2
const std::string_view TitleLine1 = "     KELVANO2 V1.00 Zododedi/Dedi Zururo Installation Patch Program";
const std::string_view TitleLine2 = "   Adds Analog Throttle and UP View on Stick 2 Button 1 to Red Baron";
#else
#error "KELVANO_VARIANT must be 1 or 2"
#endif

}  // namespace kelvano
