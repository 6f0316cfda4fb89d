/*
 * Defines the limits set before a search; those without an initialiser start at zero, and
 * report_root_moves is per thread.
 */
#include "search/limits.h"

int max_depth = DEFAULT_MAX_DEPTH;
int time_limit_ms = DEFAULT_TIME_LIMIT_MS;
int time_target_ms;
int search_depth_ceiling;
int search_node_ceiling;
int search_thread_ceiling;
long long search_node_limit;
long long nodes_before_iteration;
int search_pondering;
int multipv_lines = 1;
int mate_search_moves;
constinit thread_local int report_root_moves;
