// Mozilla User Preferences
user_pref("mail.server.server1.directory", "/tmp");
user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/Local Folders");
user_pref("mail.server.server2.directory-rel", "[ProfD]ImapMail/a");
user_pref("mail.server.server2.directory", "/nonexistent/ImapMail/a");
user_pref("mail.server.server3.directory", "/");
user_pref("mail.server.server4.directory-rel", "[ProfD]Mail/x/../x");
user_pref("mail.server.server5.directory-rel", "[ProfD]Mail/Local \"Folders\\\u0041");
user_pref("mail.server.server6.hostname", "imap.example.org");
