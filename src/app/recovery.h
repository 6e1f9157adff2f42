#pragma once

class TMainFrame;

// Offers back, in one question, the text of the documents that programs no
// longer running left unsaved: recovered, each opens as a modified document;
// discarded, their journals go.
void offerRecovery(TMainFrame &frame);

// Puts back the files whose save in place a killed program cut short and says
// so; says where the old bytes are kept of those it could not put back.
void repairInterruptedSavesAtStart();
