#include "office_app.h"
