// nothing but a comment
= ;
description
