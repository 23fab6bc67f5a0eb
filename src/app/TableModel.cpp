#include "TableModel.h"

bool TTableModel::Delete(int) {
    return false;
}

bool TTableModel::Edit(int) {
    return false;
}
