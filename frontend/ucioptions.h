// The engine's options under UCI. The handshake lists them and "setoption"
// sets them from the same table, so an option is added in one place: a row
// of uci_options.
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

// The types as the handshake names them.
enum UciOptionType { UCI_CHECK, UCI_SPIN, UCI_COMBO, UCI_STRING, UCI_BUTTON };

// One option. The handshake shows an option's present value as its
// default: what the engine plays with unless the interface says otherwise,
// which the INI file may have chosen before the interface came.
struct UciOption {
  const char* name;
  UciOptionType type;
  // A check's flag (0 or 1), a spin's number, a combo's index into choices.
  int* value = nullptr;
  // A spin's range, read when used: the fuzz host lowers Hash's top, and
  // another module may move a range it owns.
  const int* low = nullptr;
  const int* high = nullptr;
  // What a spin's number counts, named when "setoption" gives no number;
  // nullptr: a plain number.
  const char* unit = nullptr;
  // A combo's words, ending in nullptr, in the order of the values they set.
  const char* const* choices = nullptr;
  // A string's present text ("" when there is none).
  const char* (*text)() = nullptr;
  // Takes the text after "value" (empty when none came). nullptr: the
  // type's own setter, which holds a spin to its range, refuses a check or a
  // combo that is none of its words, and stores what it read in `value`.
  // A string or a button always has one.
  void (*set)(const UciOption& option, const char* value) = nullptr;
};

extern const UciOption uci_options[];
extern const int uci_option_count;

// Sizes the table as UCI counts it when UCI takes over from the console:
// the INI file's size, if it chose one, else uci_hash_default_mb, now in
// mebibytes. When that memory is refused the table stays as it was.
void SizeTableForUci();
// The handshake's "option name ..." lines, one per row in the table's order.
void PrintUciOptions();
// The text after "setoption": "name <id> [value <x>]". Names are matched without
// regard to case; a value that cannot be used changes nothing and is
// answered with an "info string".
void SetUciOption(const char* text);
