#pragma once
#include <QtWidgets/QWidget>
#include <qglobal.h>
#include <qpa/qplatformtheme.h>
#include <QtWidgets>
#include <QuietLow.h>
