#include "services/stop_words.h"

#include "services/runtime.h"

namespace kelvano {

static_assert(!WordsFor(RefusedArgumentsExitStatus) && !WordsFor(BreakExitStatus));

std::optional<StopWords> WordsOfThisHost(std::uint16_t number) { return WordsFor(number); }

}  // namespace kelvano
