// The engine's options under UCI. The handshake lists them and "setoption"
// sets them from the same table, so an option is added in one place.
#pragma once

// The largest Hash that "setoption" may ask for. A host that runs the
// engine on input it does not trust (the fuzz targets) lowers it.
extern int uci_hash_max_mb;
// The interface's Ponder option: it will send "go ponder". The engine thinks
// on the opponent's time only when so told, so nothing else reads it.
extern int uci_ponder;

void PrintUciOptions();
// The text after "setoption": "name <id> [value <x>]". Names are matched without
// regard to case; a value that cannot be used changes nothing and is
// answered with an "info string".
void SetUciOption(const char* text);
