// script_parser.h
//
// The script of a scripted run (`tolvane edit|browse --script FILE`): one
// user action per line, mapped onto the headless host's script actions.
//
//   # a comment; blank lines are skipped
//   click 2 3            click the cell at row 2, column 3 of the grid
//   dblclick 2 3         double-click it (opens the editor keeping the text)
//   header 3             click the header of column 3
//   type 6901234567892   type into the focused control (the current cell,
//                        opening its editor); "  quoted  " keeps spaces
//   input 可口可乐         replace the open editor's text, as an input method does
//   key Enter            Enter Escape Delete F1 F2 Up Down Left Right Tab
//                        Shift+Tab Backspace
//   press cmdOK          click a button by its control name
//   close                the close box
//   answer Yes           the answer to the next message box: OK Cancel Yes No
//   set txtbarCode 6901  put a text into a text box
//   choose cboMatch 1    pick entry 1 (from 0) of a drop-down list
//   column lvwResult 2   click column 2 of a list view's header
//   resize 9000 6000     drag the outer size (twips)
//   minimize / restore
//   dump                 print the rows of the topmost window
//
// Action names and key and button names ignore letter case. TEXT is the rest
// of the line; in double quotes it may have leading or trailing spaces and
// the escapes \" \\ \n \r \t.
//
// Thread-compatible.
#pragma once

#include <string_view>
#include <vector>

#include "platform/headless_host.h"

namespace tolvane::app {

struct ScriptLine {
  int line = 0;  // from 1
  ScriptAction action;
};

// Parses a whole script. Raises InputError at the first line that is not an
// action, with the column of the word that is wrong, or at the first byte
// that is not UTF-8 text.
std::vector<ScriptLine> ParseScript(std::string_view text);

}  // namespace tolvane::app
