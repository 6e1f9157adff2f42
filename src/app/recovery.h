#pragma once

class TMainFrame;

// Offers back, in one question, the text of the documents that programs no
// longer running left unsaved: recovered, each opens as a modified document,
// read one at a time on another thread while the frame goes on painting;
// discarded, their journals go. A journal too large for the memory free is
// set aside and the user told where it is kept.
void offerRecovery(TMainFrame &frame);

// Puts back the files whose save in place a killed program cut short and says
// so; says where the old bytes are kept of those it could not put back.
void repairInterruptedSavesAtStart();
