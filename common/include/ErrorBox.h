// The last-error box that ends the program.
#ifndef ERROR_BOX_H
#define ERROR_BOX_H

// Formats errno as "%s failed with error %d: %s" (function name, error number,
// strerror text), writes it to standard error and the debug output, shows it in
// a box titled "Error" when a box has been installed (SetErrorBoxShower; the Qt
// library installs one), and ends the process with the error number as exit
// code (1 when errno was 0, so a failure never exits as success).
[[noreturn]] void ShowLastErrorAndExit(const char *functionName);

// Shows title and text and returns when the user has closed it. Set by a program
// with a user interface; NULL removes it.
typedef void (*ErrorBoxShower)(const char *title, const char *text);
void SetErrorBoxShower(ErrorBoxShower shower);

#endif
