#pragma once
// The log: the log callable, records and line form, the model and the console view.

#include "logger/log_emitter.h"
#include "common/log_fn.h"
#include "logger/log_manager.h"
#include "logger/log_record.h"
#include "logger/log_view.h"
