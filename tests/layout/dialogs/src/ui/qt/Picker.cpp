#include <QtWidgets/QFileDialog>
