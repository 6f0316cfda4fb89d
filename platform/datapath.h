// Where the engine finds its data files (the INI file and the opening book)
// when a chess GUI starts it from a folder of its own: the working folder
// first, then the program's own folder, then the data folder of an
// installation, share/varnholt beside the program's bin/ or games/.
#pragma once

// Room for any path the system can name.
constexpr int DATA_PATH_SIZE = 4096;

enum DataPlace : int { PLACE_NONE, PLACE_WORKING_FOLDER, PLACE_BESIDE_PROGRAM, PLACE_DATA_FOLDER };

// Looks up `name` in those places in that order and writes the path of the
// first file that can be read to `path` (DATA_PATH_SIZE bytes); returns its
// place. A name that holds a '/' is a path of its own and is only tried as
// it stands. With no file, `path` is the name as given and the answer is
// PLACE_NONE. A place whose path would not fit is passed over with a
// message, never cut into the name of another file.
int FindDataFile(const char* name, char* path);

// The installed data folder of this program, or "" when the program's own
// location cannot be learnt.
const char* DataFolder();
