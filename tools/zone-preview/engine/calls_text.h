// How the table and the set-up log spell the calls that the plug-in made.
#pragma once

#include <string>
#include <vector>

#include "preview_host.h"
#include "scenery.h"

namespace zp {

// The calls in order, separated by blanks:
//   user                 GetUserPosition
//   d2, d1-3             MeasureDistance for place 2, for places 1 to 3 one after the other
//   valid(1)=1           IsSoundValid on handle 1, and its answer
//   load(bell.wav)=1     LoadSound and the handle it gave (0: nothing loaded)
//   vol(1,0.532100)      SetSoundVolume on handle 1
//   pos(1)               SetSoundPosition on handle 1 at the user ("pos(1)@elsewhere" if not)
//   alloc(24) free       Allocate and Free
//   readint readfloat readstring(31)   the read services, with the limit ReadString got
//   register(wobj,@snd) newhandle      RegisterObjectKind, NewObjectHandle
//   slot(123)            any other slot of the table
//   free x101            a call spelt as the one before it, counted
void appendCalls(std::string& out, const std::vector<CallEvent>& events, const PreviewHost& host);

std::string fourCCText(FourCC code);

}  // namespace zp
