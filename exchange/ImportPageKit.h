#pragma once
// Pieces the import wizard's pages share: the information strip at the top of a page and the bold
// caption of a group of choices. UI thread.

class QLabel;
class QWidget;

// A word-wrapped label on the information background, with a margin.
QLabel* CreateInformationStrip(QWidget* Parent);
QLabel* CreateBoldLabel(QWidget* Parent);
