# Compiles the opening lines into the book file that `make run` plays from,
# with the program's own makebookpgn command, and fails the build when a line
# does not replay.
#
#   cmake -DPROGRAM=<varnholt> -DPGN=<games.pgn> -DWORK_DIR=<scratch folder>
#         -DBOOK=<book file> -DPLY_LIMIT=<n> -P compile_book.cmake
#
# The program reads file names as single words, so it works on copies in a
# scratch folder whatever blanks the real paths hold.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
configure_file("${PGN}" "${WORK_DIR}/openings.pgn" COPYONLY)
file(WRITE "${WORK_DIR}/commands.txt" "makebookpgn openings.pgn varnholt.vbk ${PLY_LIMIT}\nexit\n")
execute_process(
  COMMAND "${PROGRAM}"
  INPUT_FILE "${WORK_DIR}/commands.txt"
  WORKING_DIRECTORY "${WORK_DIR}"
  OUTPUT_VARIABLE transcript
  RESULT_VARIABLE status)
file(WRITE "${WORK_DIR}/transcript.txt" "${transcript}")
if(NOT status EQUAL 0 OR NOT transcript MATCHES "Finished!"
   OR transcript MATCHES "Assertion failed|ERROR!!!|Piece not found")
  message(FATAL_ERROR "Compiling ${PGN} failed; the program's output is in ${WORK_DIR}/transcript.txt")
endif()
string(REGEX MATCH "Successfully parsed [0-9]+ games" parsed "${transcript}")
message(STATUS "Opening book ${BOOK}: ${parsed}")
# Copied under a name of this build's own, then renamed: a reader never sees
# half a book, and two build folders never write the same file at once.
string(MD5 build_tag "${WORK_DIR}")
configure_file("${WORK_DIR}/varnholt.vbk" "${BOOK}.${build_tag}" COPYONLY)
file(RENAME "${BOOK}.${build_tag}" "${BOOK}")
