/*
 * Gives each thread its own search state, constant-initialised so access needs no guard.
 */
#include "search/searchthread.h"

constinit thread_local SearchThread this_thread = {};
