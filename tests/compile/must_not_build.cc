// Each case below must stop the build, and the file without a case must build: a host
// without its own text, Same where no host comes before, a switch that misses a value.
#include "patcher/target_state.h"
#include "services/host_text.h"

namespace kelvano {

#if CASE == 1  // one entry short: a host added to Hosts has no words yet
constexpr std::string_view Short = TextFor<Host::Dos>({"folder", "folder"});
#elif CASE == 2
constexpr std::string_view NoneBefore = TextFor<Host::Posix>({Same, "folder", "directory"});
#elif CASE == 3
int Handled(TargetState state) {
  switch (state) {
    case TargetState::Original: return 0;
  }
  return 1;
}
#else
constexpr std::string_view Whole = TextFor<Host::Dos>({"folder", Same, "directory"});
static_assert(Whole == "directory" && TextFor<Host::Windows>({"folder", Same, "directory"}) == "folder");
#endif

}  // namespace kelvano
