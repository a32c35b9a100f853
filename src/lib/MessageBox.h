#pragma once

class QMessageBox;

// What every message box of the program shares: the role by which tools tell it from the
// program's other windows, staying on top when asked, and line breaks: the translation
// turns a backslash and n into a carriage return, and a Qt label breaks lines only at a
// line feed.
void PrepareMessageBox(QMessageBox& Box, bool OnTop);
