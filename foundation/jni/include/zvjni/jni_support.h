// The JNI toolkit of the native libraries, whole. Each piece has its own
// header; include just the ones a file uses.
#pragma once

#include "array_ops.h"
#include "attach_guard.h"
#include "checked_jsize.h"
#include "exceptions.h"
#include "global_ref.h"
#include "guarded.h"
#include "java_object.h"
#include "local_ref.h"
#include "modified_utf8.h"
#include "new_array.h"
#include "pinned.h"
#include "string_array.h"
#include "string_callback.h"
#include "utf_string.h"
