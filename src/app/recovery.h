#pragma once

class TMainFrame;

// Offers back, in one question, the text of the documents that programs no
// longer running left unsaved: recovered, each opens as a modified document;
// discarded, their journals go.
void offerRecovery(TMainFrame &frame);
