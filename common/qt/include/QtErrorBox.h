// The message box of ShowLastErrorAndExit for programs with a Qt user interface.
#ifndef QT_ERROR_BOX_H
#define QT_ERROR_BOX_H

// Called once after the QApplication exists. The box shows only on the
// application's thread; from another thread the text goes to standard error alone.
void InstallQtErrorBox();

#endif
