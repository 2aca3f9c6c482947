// A second user for the end-to-end setup tests that run as root.
#pragma once

#include <cstdlib>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace SetupTest {

// An unprivileged user and an admin group it belongs to, made (as root) for the
// rows that need them and removed when the process ends, also after a failure.
struct TestUser {
    std::string name = "zvini" + std::to_string(getpid());
    std::string admins = "zvadm" + std::to_string(getpid());
    uid_t uid = 0;
    gid_t gid = 0, adminGid = 0;
    bool made = false, tried = false;

    static TestUser& Get()
    {
        static TestUser user;
        if (!user.tried && geteuid() == 0) user.Make();
        return user;
    }
    void Make()
    {
        tried = true;
        std::string cmd = "groupadd " + admins + " && useradd -M -N -g " + admins + " -s /usr/sbin/nologin " + name;
        if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) return;
        made = true;
        const passwd* pw = getpwnam(name.c_str());
        const group* gr = getgrnam(admins.c_str());
        if (pw == nullptr || gr == nullptr) return;
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        adminGid = gr->gr_gid;
    }
    void Remove()
    {
        if (!made) return;
        made = false;
        std::string cmd = "userdel " + name + " >/dev/null 2>&1; groupdel " + admins + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) {}
    }
    ~TestUser() { Remove(); }
};

}  // namespace SetupTest
