#include "wblib/WbProgressInterface.h"

WbProgressInterface::~WbProgressInterface() = default;
