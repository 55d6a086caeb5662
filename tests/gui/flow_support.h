#pragma once
// What the scan, list and recovery scenarios share, in one include: the
// fixture manifest, the rows of both lists, clicks on rows and headers, the
// steps of the flows, and the files they leave.

#include "driver.h"
#include "expected_ids.h"
#include "flow_clicks.h"
#include "flow_files.h"
#include "flow_manifest.h"
#include "flow_rows.h"
#include "flow_sorting.h"
#include "flow_steps.h"
