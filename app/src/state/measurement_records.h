#pragma once
// The registered measurements as the App keeps them: the work file's records with the
// check box that shows or hides each one in the 3-D view (not stored; a restored record
// is shown).

#include "zelphar/overlay_records.h"

namespace zelphar {

struct MeasurementRecord : MeasurementLine {
  bool visible = true;
};

struct TwoPointRecord : Measurement {
  bool visible = true;
};

}  // namespace zelphar
