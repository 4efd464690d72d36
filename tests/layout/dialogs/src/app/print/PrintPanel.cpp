#include <QtPrintSupport/QPrintDialog>
