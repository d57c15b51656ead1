#include "main/settings.h"
