# Writes the manual page rallyshot.6 from the program's --help text:
#   cmake -DPROGRAM=path/to/rallyshot -DOUT=rallyshot.6 -DVERSION=x.y.z -P ManPage.cmake
# The first line of --help is the synopsis; every "  --flag ARG   text" line becomes an option
# entry, and a line indented deeper continues the entry above it.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed with ${rc}")
endif()

function(roff_escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REPLACE "\n" ";" lines "${help}")
set(synopsis "")
set(options "")
foreach(line IN LISTS lines)
  if(line MATCHES "^usage: rallyshot (.*)$")
    roff_escape("${CMAKE_MATCH_1}" synopsis)
  elseif(line MATCHES "^  (-[^ ]+( [^ ]+)*)  +(.+)$")
    roff_escape("${CMAKE_MATCH_1}" flag)
    roff_escape("${CMAKE_MATCH_3}" text)
    string(APPEND options ".TP\n.B ${flag}\n${text}\n")
  elseif(line MATCHES "^    +(.+)$")
    roff_escape("${CMAKE_MATCH_1}" text)
    string(APPEND options "${text}\n")
  endif()
endforeach()
if(options STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help lists no options")
endif()

file(WRITE ${OUT} ".TH RALLYSHOT 6 \"\" \"rallyshot ${VERSION}\" \"Games\"
.SH NAME
rallyshot \\- run, aim, grow a crowd and ring the high striker
.SH SYNOPSIS
.B rallyshot
${synopsis}
.SH DESCRIPTION
A 3D runner: the character runs a fixed track carrying a gun that fires arcing shots on a timer.
Drag the mouse, a finger or a gamepad's left stick to aim; figures hit where a shot lands join the
crowd, obstacles knock them out, and at the end the crowd jumps onto a high striker. Coins pay for
upgrades and skins in the store. F11 switches full screen.
.SH OPTIONS
${options}.SH FILES
.TP
.I $XDG_DATA_HOME/rallyshot/
saved progress and the window's place (normally ~/.local/share/rallyshot/)
.TP
.I $XDG_STATE_HOME/rallyshot/
progression events and crash reports (normally ~/.local/state/rallyshot/)
.SH EXIT STATUS
0 on success, 1 when the game cannot start, 2 for a bad command line.
")
