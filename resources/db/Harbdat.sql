-- Harbdat.mdb as the program ships it: every table with its fields, sizes and the values new rows
-- take, the eight message types, the DEFAULT e-mail templates and the field tags. No sites.
-- Column types the engine layer reads: TEXT(n) text of at most n characters, LONGTEXT long text,
-- BOOLEAN Yes/No (-1/0), SMALLINT 16-bit, INTEGER 32-bit (INTEGER PRIMARY KEY: the automatic
-- number), DATETIME a date stored as 'yyyy-MM-dd HH:mm:ss'. The stored queries come from queries/.

CREATE TABLE tblSites (
  SiteID TEXT(50) NOT NULL PRIMARY KEY COLLATE NOCASE,
  SiteName TEXT(75),
  SiteDescription TEXT(255),
  HomePage TEXT(255),
  LinkPage TEXT(255),
  ImageFile TEXT(75),
  IPAddress TEXT(25),
  FullName TEXT(50),
  Email TEXT(50),
  Sender TEXT(50),
  SignatureBlock TEXT(255),
  HostName TEXT(75),
  MailPort SMALLINT DEFAULT 25,
  HTTPPort SMALLINT DEFAULT 80,
  ProxyServer TEXT(50),
  EMessage1 INTEGER,
  EMessage2 INTEGER,
  EMessage3 INTEGER,
  EMessage4 INTEGER,
  EMessage5 INTEGER,
  EMessage6 INTEGER,
  EMessage7 INTEGER,
  EMessage8 INTEGER,
  LinkHTML TEXT(255),
  GraphicHTML TEXT(255),
  SpecialText TEXT(255),
  TestForMyLinkAtRecipSite BOOLEAN NOT NULL DEFAULT 0,
  TestForMyImageAtRecipSite BOOLEAN NOT NULL DEFAULT 0,
  TestForRecipLinkAtMySite BOOLEAN NOT NULL DEFAULT 0,
  TestForRecipImageAtMySite BOOLEAN NOT NULL DEFAULT 0
);

CREATE TABLE tblLinkList (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  SiteName TEXT(50),
  Title TEXT(75),
  Description TEXT(255),
  HomePage TEXT(255),
  LinkPage TEXT(255),
  ImageFile TEXT(75),
  IPAddress TEXT(25),
  FullName TEXT(50),
  Email TEXT(50),
  Comments LONGTEXT,
  CategoryID INTEGER,
  Message SMALLINT DEFAULT -1,
  Status SMALLINT DEFAULT 0,
  EmailQueue SMALLINT DEFAULT 0,
  TestQueue BOOLEAN NOT NULL DEFAULT 0,
  Results SMALLINT DEFAULT 0,
  Offers SMALLINT DEFAULT 0,
  LastSuccessfulTest DATETIME,
  Exported TEXT(10),
  TemplateID INTEGER
);

CREATE TABLE tblCategory (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  SiteID TEXT(50),
  Category TEXT(100)
);

CREATE TABLE tblMailType (
  ID SMALLINT NOT NULL PRIMARY KEY,
  MessageType TEXT(255),
  Offer BOOLEAN NOT NULL DEFAULT 0
);

CREATE TABLE tblMailMessages (
  MessageID INTEGER PRIMARY KEY AUTOINCREMENT,
  Type SMALLINT,
  Template TEXT(50),
  Subject TEXT(75),
  Body LONGTEXT,
  AttachedFile TEXT(255),
  LastModified DATETIME
);

CREATE TABLE tblTagList (
  ID INTEGER PRIMARY KEY,
  FieldTag TEXT(50),
  Description TEXT(100),
  TableMap TEXT(50),
  FieldMap TEXT(50),
  Feature TEXT(1)
);

INSERT INTO tblMailType (ID, MessageType, Offer) VALUES
  (1, 'Link Exchange Offer', -1),
  (2, 'Follow-up Offer', -1),
  (3, 'Your Link Is Online', 0),
  (4, 'Please Add Our Link', 0),
  (5, 'Our Link Is Missing', 0),
  (6, 'Thank You', 0),
  (7, 'User Defined', 0),
  (8, 'User Defined', 0);

-- Field tags: "L" marks the partner link's fields, "S" the sending site's.
INSERT INTO tblTagList (ID, FieldTag, Description, TableMap, FieldMap, Feature) VALUES
  (1, '<<RecipWebmaster>>', 'Reciprocal webmaster name', 'tblLinkList', 'FullName', 'L'),
  (2, '<<RecipEmail>>', 'Reciprocal webmaster e-mail address', 'tblLinkList', 'Email', 'L'),
  (3, '<<RecipSiteTitle>>', 'Reciprocal site title', 'tblLinkList', 'Title', 'L'),
  (4, '<<RecipHomePage>>', 'Reciprocal home page URL', 'tblLinkList', 'HomePage', 'L'),
  (5, '<<RecipLinkPage>>', 'Reciprocal link page URL', 'tblLinkList', 'LinkPage', 'L'),
  (6, '<<RecipDescription>>', 'Reciprocal site description', 'tblLinkList', 'Description', 'L'),
  (7, '<<RecipImageFile>>', 'Reciprocal banner image file', 'tblLinkList', 'ImageFile', 'L'),
  (8, '<<MyWebmaster>>', 'My webmaster name', 'tblSites', 'FullName', 'S'),
  (9, '<<MyEmail>>', 'My e-mail address', 'tblSites', 'Email', 'S'),
  (10, '<<MySiteTitle>>', 'My site title', 'tblSites', 'SiteName', 'S'),
  (11, '<<MyHomePage>>', 'My home page URL', 'tblSites', 'HomePage', 'S'),
  (12, '<<MyLinkPage>>', 'My link page URL', 'tblSites', 'LinkPage', 'S'),
  (13, '<<MySiteDescription>>', 'My site description', 'tblSites', 'SiteDescription', 'S'),
  (14, '<<MyImageFile>>', 'My banner image file', 'tblSites', 'ImageFile', 'S'),
  (15, '<<MyLinkHTML>>', 'HTML code of my text link', 'tblSites', 'LinkHTML', 'S'),
  (16, '<<MyGraphicHTML>>', 'HTML code of my image link', 'tblSites', 'GraphicHTML', 'S'),
  (17, '<<MySpecialInstructions>>', 'My special linking instructions', 'tblSites', 'SpecialText', 'S'),
  (18, '<<MySignature>>', 'My e-mail signature', 'tblSites', 'SignatureBlock', 'S');

-- The DEFAULT template of every message type. Bodies are stored with CR LF line ends.
INSERT INTO tblMailMessages (Type, Template, Subject, Body, AttachedFile, LastModified) VALUES
(1, 'DEFAULT', 'Link exchange with <<MySiteTitle>>', replace('Dear <<RecipWebmaster>>,

I visited <<RecipSiteTitle>> at <<RecipHomePage>> and believe our visitors would enjoy your site. I would like to offer you a reciprocal link exchange with my site, <<MySiteTitle>> (<<MyHomePage>>).

<<MySiteDescription>>

If you agree, please add a link to my site on your links page. You can use this HTML code:

<<MyLinkHTML>>

<<MySpecialInstructions>>

As soon as your link is in place, your site will be listed on my links page at <<MyLinkPage>>.

Best regards,
<<MyWebmaster>>
<<MySignature>>', char(10), char(13, 10)), '', '2024-01-01 00:00:00'),
(2, 'DEFAULT', 'Following up: link exchange with <<MySiteTitle>>', replace('Dear <<RecipWebmaster>>,

A little while ago I offered you a reciprocal link exchange between <<RecipSiteTitle>> and my site, <<MySiteTitle>> (<<MyHomePage>>). As I have not heard from you yet, I am writing again in case my first message went astray.

If you are interested, please add a link to my site using this HTML code:

<<MyLinkHTML>>

and reply to this message. Your site will then be listed on my links page at <<MyLinkPage>>.

Best regards,
<<MyWebmaster>>
<<MySignature>>', char(10), char(13, 10)), '', '2024-01-01 00:00:00'),
(3, 'DEFAULT', 'Your link is online at <<MySiteTitle>>', replace('Dear <<RecipWebmaster>>,

Thank you for agreeing to exchange links. <<RecipSiteTitle>> is now listed on my links page:

<<MyLinkPage>>

Please check that the listing is correct and let me know if you would like anything changed.

Best regards,
<<MyWebmaster>>
<<MySignature>>', char(10), char(13, 10)), '', '2024-01-01 00:00:00'),
(4, 'DEFAULT', 'Please add a link to <<MySiteTitle>>', replace('Dear <<RecipWebmaster>>,

Your site, <<RecipSiteTitle>>, is listed on my links page at <<MyLinkPage>>. I would be grateful if you could add a link back to my site, <<MySiteTitle>> (<<MyHomePage>>), on your links page <<RecipLinkPage>>.

Text link:
<<MyLinkHTML>>

Image link:
<<MyGraphicHTML>>

<<MySpecialInstructions>>

Best regards,
<<MyWebmaster>>
<<MySignature>>', char(10), char(13, 10)), '', '2024-01-01 00:00:00'),
(5, 'DEFAULT', 'Our link is missing from <<RecipSiteTitle>>', replace('Dear <<RecipWebmaster>>,

While checking our reciprocal links I could not find the link to my site, <<MySiteTitle>> (<<MyHomePage>>), on your page <<RecipLinkPage>>.

It may have been removed by accident or moved to another page. Could you please restore it, or tell me where it can now be found? Here is the HTML code again:

<<MyLinkHTML>>

Your site remains listed on my links page at <<MyLinkPage>>.

Best regards,
<<MyWebmaster>>
<<MySignature>>', char(10), char(13, 10)), '', '2024-01-01 00:00:00'),
(6, 'DEFAULT', 'Thank you from <<MySiteTitle>>', replace('Dear <<RecipWebmaster>>,

Thank you for linking to <<MySiteTitle>>. I have checked your page <<RecipLinkPage>> and the link is in place.

I look forward to a long and useful link partnership.

Best regards,
<<MyWebmaster>>
<<MySignature>>', char(10), char(13, 10)), '', '2024-01-01 00:00:00'),
(7, 'DEFAULT', 'A message from <<MySiteTitle>>', replace('Dear <<RecipWebmaster>>,



Best regards,
<<MyWebmaster>>
<<MySignature>>', char(10), char(13, 10)), '', '2024-01-01 00:00:00'),
(8, 'DEFAULT', 'A message from <<MySiteTitle>>', replace('Dear <<RecipWebmaster>>,



Best regards,
<<MyWebmaster>>
<<MySignature>>', char(10), char(13, 10)), '', '2024-01-01 00:00:00');
