#pragma once

// A single-pass reader for the plain XML the drive answers with, giving the parser its events straight
// from the bytes: no tree, no copies of names or of texts that hold no references.
//
// It reads elements with attributes, texts, character data blocks, comments and a leading XML
// declaration; texts have the five named and the numeric character references decoded and their line
// ends made "\n", and a text of white space alone between elements gives no event. That is what the
// full parser (pugixml, default options) makes of such a document. Whatever else it meets (a document
// type, a processing instruction, another reference, spacing it does not expect inside a tag, line
// ends inside attribute values, text outside the root, any fault) makes it give up with false: the
// events given so far are then void and the document goes to the full parser, which reads or refuses
// it as before.

#include "app/Device/KZXMLParser.h"

bool readPlainXMLEvents(const NSData& data, KZXMLParser& parser);
