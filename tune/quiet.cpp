#include "tune/quiet.h"

#include "board/attack.h"
#include "board/board.h"
#include "eval/teval.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/tsearch.h"

// The capture search must not stop on the clock or on the node limit of the
// games being played.
bool IsQuietForTuning() {
  if (InCheck(side)) return false;
  start_time = CurrentTimeMs();
  stop_time = start_time + static_cast<uint32_t>(DEFAULT_TIME_LIMIT_MS);
  long long limit = search_node_limit;
  search_node_limit = 0;
  ply = 0;
  bool quiet = CaptureSearchScore() == EvaluateTapered();
  search_node_limit = limit;
  ply = 0;
  return quiet;
}
