#pragma once

#include "pdf/core/PdfDocument.h"
#include "platform/Expected.h"

#include <QString>
#include <QStringList>

// Sample documents that hold more than pages, for checking that operations keep it.

namespace tolvane::pdfSamples {

// Two letter pages with a form: page 1 a text field "name" reading "Hello World" and a button set
// "choice" (two radio buttons, the first on); page 2 a text field "city" reading "Oslo". The form has
// a default appearance with its font in the default resources and asks viewers to redraw the fields
// (/NeedAppearances); every widget carries an appearance, the one of "city" empty (for the viewer to
// draw). `prefix` starts every field name.
PdfDocument formDocument(const QString& prefix = {});

// Six pages reading "Page 1" … "Page 6" with nested bookmarks, page labels i, ii, 1, 2, 3, 4, an
// information dictionary (title "Keeping Sample", author "Tolvane"), XMP metadata and language "en-GB".
// Bookmarks: "Chapter 1" → page 1 (open) with "Section 1.1" → page 2 and "Section 1.2" → page 3 (by a
// named destination); "Chapter 2" → page 4 (by a go-to action, closed) with "Section 2.1" → page 5;
// "Website" opening a web address.
PdfDocument outlinedDocument();

// Four pages whose bookmarks, links and opening action lead through named destinations, as pdfTeX writes
// them: "Intro" → page 1 and "Methods" → page 2 (go-to actions naming strings of a /Dests name tree in two
// leaves, values dictionaries with /D), below it "Details" → page 3 (a PDF name of the catalog's /Dests),
// "Results" → page 4 (a string whose value is an array). A link on page 1 leads to "results", one on page 4
// to /details; the document opens at "methods".
PdfDocument namedDestinationsDocument();

// A one-page file whose trailer's /Info is the page tree (qpdf --check passes it).
Expected<Ok, QString> writeInfoIsPageTreeFile(const QString& path);

// A two-page file whose trailer lacks /Size: qpdf opens it only by repairing it.
Expected<Ok, QString> writeDamagedTrailerFile(const QString& path);

// Writes form.pdf, outlined.pdf, damaged-trailer.pdf, named-destinations.pdf and info-is-page-tree.pdf into `folder`;
// their names, or the first failure.
Expected<QStringList, QString> writeStructureFixtures(const QString& folder);

} // namespace tolvane::pdfSamples
