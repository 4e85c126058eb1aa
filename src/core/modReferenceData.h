#pragma once
// The program's fixed vocabulary: status names, message types, sort fields; and the two small
// services the runs and the template editor share.
#include <QString>

class QWidget;

void LoadStatusNames();
void LoadMessageTypes();
QString GetSortField();
void ClearResults();
bool CheckSpelling(QWidget* ctl);
