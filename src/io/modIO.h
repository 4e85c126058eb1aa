#pragma once
// Import and export of links: the HTML links page of a site, the file chooser of the export
// and of the comma-delimited import, and the launcher of the link harvest wizard.
#include "platform/jet/Recordset.h"

#include <QString>

// Asks for the export choices and the file, then writes the links of site sSite as an HTML
// links page and stamps every link written. False when the user cancelled or a failure ended it.
bool ExportLinks(const QString& sSite);

// The table of contents block of the links page (every line ended by CR LF, without the block's
// closing empty line): one line per category of the rows. Leaves rsLinks at its end.
QString BuildTOC(const RecordsetPtr& rsLinks);

// Mode 1: the save dialog for the links page; a file of the chosen name is left in place.
// Mode 2: the open dialog for a comma-delimited link file. Empty when cancelled.
QString ExportLink(qint16 iMode);

// Runs the link harvest wizard in mode iMode (1 a web page, 2 a comma-delimited file) and
// tells whether it added the links.
bool ImportLinks(qint16 iMode);

// The date text a link receives when it is written to a links page.
QString ExportStamp();

namespace modIO {
using ::ExportLinks;
using ::ImportLinks;
}
