// The engine's options under UCI. The handshake lists them and "setoption"
// sets them from the same table, so an option is added in one place.
#pragma once

// Hash counts mebibytes, as GUIs mean it. The largest Hash that "setoption"
// may ask for, and the one UCI starts with unless the INI file chose a size.
// A host that runs the engine on input it does not trust (the fuzz targets)
// lowers them.
extern int uci_hash_max_mb;
extern int uci_hash_default_mb;
// The table's size as Hash gives it, once UCI has sized it.
extern int uci_hash_mb;
// The interface's Ponder option: it will send "go ponder". The engine thinks
// on the opponent's time only when so told, so nothing else reads it.
extern int uci_ponder;

// Sizes the table as UCI counts it when UCI takes over from the console:
// the INI file's size, if it chose one, else uci_hash_default_mb, now in
// mebibytes. When that memory is refused the table stays as it was.
void SizeTableForUci();
void PrintUciOptions();
// The text after "setoption": "name <id> [value <x>]". Names are matched without
// regard to case; a value that cannot be used changes nothing and is
// answered with an "info string".
void SetUciOption(const char* text);
