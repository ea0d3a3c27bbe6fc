#include "office_sheet.h"
