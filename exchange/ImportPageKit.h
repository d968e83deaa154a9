#pragma once
// The bold caption of a group of choices on the import wizard's pages. UI thread.

class QLabel;
class QWidget;

QLabel* CreateBoldLabel(QWidget* Parent);
