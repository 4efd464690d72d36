/*
 * Declares Ask, an empty QDialog subclass, beside two Qt dialog includes.
 */
#pragma once
#include <qmessagebox.h>
#include <QPrintDialog>

class Ask : public QDialog {};
