#pragma once
#include <QWidget>
#include <QtWidgets/QLabel>
#include <QDialog>
